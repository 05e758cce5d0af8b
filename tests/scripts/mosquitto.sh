#!/bin/sh
# A private mosquitto broker for the tests, in a state folder, on 127.0.0.1 and
# a free port; never the machine's own service.
#
#   mosquitto.sh start STATE_DIR [plain|tls|tls-othername] [USER PASSWORD]
#                                 start; with USER, a password file and no anonymous access;
#                                 tls: a test CA and a server certificate for 127.0.0.1 and
#                                 localhost, made with openssl now; tls-othername: the same CA
#                                 signs a certificate for another name only
#   mosquitto.sh stop STATE_DIR    end the broker, remove the state
#   mosquitto.sh kill STATE_DIR    stop the broker only (SIGTERM: it saves its sessions and
#                                  their queued messages, the state stays, for a restart)
#   mosquitto.sh crash STATE_DIR   end the broker with SIGKILL (nothing saved)
#   mosquitto.sh restart STATE_DIR start the stopped broker again on the same port
#   mosquitto.sh pause STATE_DIR   freeze the broker (SIGSTOP): connections stay, nothing answers
#   mosquitto.sh resume STATE_DIR  let the frozen broker go on (SIGCONT)
#
# STATE_DIR/acl, when a test put one there before start: the broker's access list (acl_file).
# STATE_DIR/broker.ini: host, port, mode, ca (tls only), pid; one key=value a line.
# The port is also printed on standard output by start.
set -eu

command=${1:?usage: mosquitto.sh start|stop|kill|crash|restart|pause|resume STATE_DIR [plain|tls|tls-othername] [USER PASSWORD]}
state=${2:?usage: mosquitto.sh start|stop|kill|crash|restart|pause|resume STATE_DIR [plain|tls|tls-othername] [USER PASSWORD]}
mode=${3:-plain}
user=${4:-}
password=${5:-}

broker=/usr/sbin/mosquitto
[ -x "$broker" ] || broker=$(command -v mosquitto || true)
[ -n "$broker" ] || { echo "mosquitto.sh: mosquitto not found (install mosquitto)" >&2; exit 1; }

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Running, and not a zombie that its new parent has not reaped yet.
alive() {
    [ -r "/proc/$1/stat" ] || return 1
    [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

stop_broker() {
    signal=$1
    [ -f "$state/mosquitto.pid" ] || return 0
    pid=$(cat "$state/mosquitto.pid")
    if kill "-$signal" "$pid" 2>/dev/null; then
        i=0
        while alive "$pid" && [ $i -lt 200 ]; do sleep 0.02; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null || true
        # Reap it if this shell is its parent (never here: start's shell has ended).
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$state/mosquitto.pid"
}

make_certificates() {
    dir="$state/tls"
    mkdir -p "$dir"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=VR30 test CA" \
        -keyout "$dir/ca.key" -out "$dir/ca.crt" >"$dir/openssl.log" 2>&1
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
        -keyout "$dir/server.key" -out "$dir/server.csr" >>"$dir/openssl.log" 2>&1
    if [ "$mode" = tls-othername ]; then
        printf 'subjectAltName=DNS:elsewhere.invalid\nbasicConstraints=CA:FALSE\n' >"$dir/server.ext"
    else
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$dir/server.ext"
    fi
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
        -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" >>"$dir/openssl.log" 2>&1
    # Another CA that signed nothing here: for the tests of a wrong CA file.
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=VR30 other CA" \
        -keyout "$dir/other-ca.key" -out "$dir/other-ca.crt" >>"$dir/openssl.log" 2>&1
}

write_config() {
    port=$1
    {
        echo "listener $port 127.0.0.1"
        echo "user $(id -un)"
        echo "persistence true"
        echo "persistence_location $state/data/"
        echo "log_dest file $state/mosquitto.log"
        echo "log_type error"
        echo "log_type warning"
        echo "log_type notice"
        # A test's subscriber may fall behind a fast publisher: queue without bound
        # rather than drop, so a missing message is the forwarder's fault only.
        echo "max_queued_messages 0"
        echo "max_inflight_messages 20"
        if [ -f "$state/passwords" ]; then
            echo "allow_anonymous false"
            echo "password_file $state/passwords"
        else
            echo "allow_anonymous true"
        fi
        if [ -f "$state/acl" ]; then
            echo "acl_file $state/acl"
        fi
        if [ "$(cat "$state/mode")" = tls ]; then
            echo "cafile $state/tls/ca.crt"
            echo "certfile $state/tls/server.crt"
            echo "keyfile $state/tls/server.key"
        fi
    } >"$state/mosquitto.conf"
}

launch() {
    port=$1
    write_config "$port"
    mkdir -p "$state/data"
    "$broker" -c "$state/mosquitto.conf" >>"$state/stdout.log" 2>&1 &
    echo $! >"$state/mosquitto.pid"
    i=0
    until python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$port)))" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! alive "$(cat "$state/mosquitto.pid")"; then
            echo "mosquitto.sh: the broker did not start on port $port; its log:" >&2
            tail -20 "$state/mosquitto.log" "$state/stdout.log" >&2 2>/dev/null || true
            stop_broker KILL
            return 1
        fi
        sleep 0.05
    done
}

write_info() {
    {
        echo "host=127.0.0.1"
        echo "port=$1"
        echo "mode=$(cat "$state/mode")"
        [ "$(cat "$state/mode")" != tls ] || echo "ca=$state/tls/ca.crt"
        [ "$(cat "$state/mode")" != tls ] || echo "otherca=$state/tls/other-ca.crt"
        echo "pid=$(cat "$state/mosquitto.pid")"
    } >"$state/broker.ini"
}

case "$command" in
start)
    case "$mode" in plain | tls | tls-othername) ;; *) echo "mosquitto.sh: mode is plain, tls or tls-othername" >&2; exit 2 ;; esac
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    stop_broker TERM
    rm -rf "$state/data" "$state/tls" "$state/passwords"
    [ "$mode" = plain ] || make_certificates
    [ "$mode" = plain ] || mode=tls
    echo "$mode" >"$state/mode"
    if [ -n "$user" ]; then
        touch "$state/passwords"
        chmod 600 "$state/passwords"
        mosquitto_passwd -b "$state/passwords" "$user" "$password"
    fi
    tries=0
    until port=$(free_port) && launch "$port"; do
        tries=$((tries + 1))
        [ $tries -lt 3 ] || exit 1
    done
    write_info "$port"
    echo "$port"
    ;;
kill)
    stop_broker TERM
    ;;
crash)
    stop_broker KILL
    ;;
pause)
    kill -STOP "$(cat "$state/mosquitto.pid")"
    ;;
resume)
    kill -CONT "$(cat "$state/mosquitto.pid")"
    ;;
restart)
    state=$(cd "$state" && pwd)
    port=$(sed -n 's/^port=//p' "$state/broker.ini")
    # The port may still be held for a moment by the old listener's sockets.
    tries=0
    until launch "$port"; do
        tries=$((tries + 1))
        [ $tries -lt 20 ] || exit 1
        sleep 0.2
    done
    write_info "$port"
    ;;
stop)
    # Nothing of it is wanted any more: no need to let it save.
    stop_broker KILL
    rm -rf "$state/data" "$state/tls" "$state/passwords" "$state/broker.ini" "$state/mosquitto.conf" "$state/mode"
    ;;
*)
    echo "usage: mosquitto.sh start|stop|kill|crash|restart|pause|resume STATE_DIR [plain|tls] [USER PASSWORD]" >&2
    exit 2
    ;;
esac
