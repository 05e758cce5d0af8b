#!/bin/sh
# A private MariaDB server for the tests, in a temporary data directory on
# 127.0.0.1 and a free port, with a user that has a password (grant tables on).
#
#   mariadb.sh start STATE_DIR   initialise, start, write STATE_DIR/connection.ini
#   mariadb.sh stop STATE_DIR    stop the server by its process id, remove the data
#   mariadb.sh kill STATE_DIR    stop the server only (the data stays, for a restart)
#   mariadb.sh restart STATE_DIR start the stopped server again on the same port
#   mariadb.sh pause STATE_DIR   freeze the server process (SIGSTOP): connections stay, nothing answers
#   mariadb.sh resume STATE_DIR  let the frozen server go on (SIGCONT)
#
# connection.ini: host, port, user, password, socket, pid (one key=value a line).
set -eu

command=${1:?usage: mariadb.sh start|stop|kill|restart|pause|resume STATE_DIR}
state=${2:?usage: mariadb.sh start|stop|kill|restart|pause|resume STATE_DIR}
user=vr30test
password='Te5t-p@ss;wörd'

find_bin() {
    for name in "$@"; do
        for dir in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
            if [ -x "$dir/$name" ]; then echo "$dir/$name"; return 0; fi
        done
    done
    echo "mariadb.sh: none of $* found (install mariadb-server)" >&2
    exit 1
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stop_server() {
    [ -f "$state/mariadbd.pid" ] || return 0
    pid=$(cat "$state/mariadbd.pid")
    # A frozen (paused) server cannot end: let it go on first.
    kill -CONT "$pid" 2>/dev/null || true
    if kill "$pid" 2>/dev/null; then
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$state/mariadbd.pid"
}

# The socket lives in a short folder of its own: a socket path is limited to
# about 100 bytes, and a build tree can be deeper than that.
socket_path() {
    if [ ! -f "$state/socketdir" ] || [ ! -d "$(cat "$state/socketdir")" ]; then
        mktemp -d /tmp/vr30-mariadb.XXXXXX >"$state/socketdir"
    fi
    echo "$(cat "$state/socketdir")/mysqld.sock"
}

launch() {
    port=$1
    mariadbd=$(find_bin mariadbd mysqld)
    socket=$(socket_path)
    rm -f "$state/mariadbd.pid" "$socket"
    # Temporary tables of its own, out of the shared /tmp that other programs clean.
    mkdir -p "$state/tmp"
    # --no-defaults: nothing of the machine's own server configuration applies.
    "$mariadbd" --no-defaults --user=root --datadir="$state/data" --bind-address=127.0.0.1 \
        --port="$port" --socket="$socket" --pid-file="$state/mariadbd.pid.server" \
        --log-error="$state/error.log" --tmpdir="$state/tmp" --skip-log-bin --innodb-buffer-pool-size=64M \
        --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=2 --skip-name-resolve \
        >/dev/null 2>&1 &
    echo $! >"$state/mariadbd.pid"
    i=0
    until "$client" --no-defaults --protocol=socket --socket="$socket" -uroot -e 'SELECT 1' >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 300 ] || ! kill -0 "$(cat "$state/mariadbd.pid")" 2>/dev/null; then
            echo "mariadb.sh: the server did not start on port $port; its log:" >&2
            tail -20 "$state/error.log" >&2 || true
            stop_server
            return 1
        fi
        sleep 0.1
    done
}

client=$(find_bin mariadb mysql)

case "$command" in
start)
    mkdir -p "$state"
    stop_server
    rm -rf "$state/data"
    install_db=$(find_bin mariadb-install-db mysql_install_db)
    "$install_db" --no-defaults --user=root --datadir="$state/data" --auth-root-authentication-method=socket \
        --skip-test-db >"$state/install.log" 2>&1 || { cat "$state/install.log" >&2; exit 1; }
    # Another program may take the free port before the server binds it: try again.
    tries=0
    until port=$(free_port) && launch "$port"; do
        tries=$((tries + 1))
        [ $tries -lt 3 ] || exit 1
    done
    "$client" --no-defaults --protocol=socket --socket="$socket" -uroot <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    {
        echo "host=127.0.0.1"
        echo "port=$port"
        echo "user=$user"
        echo "password=$password"
        echo "socket=$socket"
        echo "pid=$(cat "$state/mariadbd.pid")"
    } >"$state/connection.ini"
    ;;
kill)
    stop_server
    ;;
restart)
    port=$(sed -n 's/^port=//p' "$state/connection.ini")
    launch "$port" || exit 1
    sed -i "s/^pid=.*/pid=$(cat "$state/mariadbd.pid")/" "$state/connection.ini"
    ;;
pause)
    kill -STOP "$(cat "$state/mariadbd.pid")"
    ;;
resume)
    kill -CONT "$(cat "$state/mariadbd.pid")"
    ;;
stop)
    stop_server
    if [ -f "$state/socketdir" ]; then rm -rf "$(cat "$state/socketdir")"; fi
    rm -rf "$state/data" "$state/tmp" "$state/connection.ini" "$state/socketdir"
    ;;
*)
    echo "usage: mariadb.sh start|stop|kill|restart|pause|resume STATE_DIR" >&2
    exit 2
    ;;
esac
