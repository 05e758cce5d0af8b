// vr30-logger-sim: a VR30 / VR31 data logger on a pseudo-terminal (or a serial
// device), for trying the collector without a logger and for the tests and
// benchmarks. Built on libmodbus's RTU server; the fault switches reproduce what
// a real line and a busy logger do.

#include "LoggerMemory.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <random>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Printed to standard output by --help, and to standard error after each usage error, which exits
// with status 2.
const char *const Usage =
    "Usage: vr30-logger-sim [options]\n"
    "Serves a VR30/VR31 logger as a Modbus RTU slave. Without --device it creates a\n"
    "pseudo-terminal and prints the path to put in the collector's comport setting.\n"
    "Line and Other options hold for the whole line; Logger and Faults options for the\n"
    "logger they describe: the first one, or the one that the last --next began.\n"
    "\n"
    "Line:\n"
    "  --device PATH          serve on a serial device instead of a pty\n"
    "  --baud N               baud rate of --device (9600)\n"
    "  --parity N|E|O         parity of --device (N)\n"
    "  --stop 1|2             stop bits of --device (1)\n"
    "  --link PATH            also make PATH a symbolic link to the pty\n"
    "  --pace-baud N          answer no faster than a line at N baud would carry\n"
    "                         request and reply, one reply at a time on the whole\n"
    "                         line (0: as fast as possible)\n"
    "  --pace-bits N          bits per character for --pace-baud (10: 8N1)\n"
    "Bus:\n"
    "  --next                 ends one logger's options and begins the next logger on\n"
    "                         the same line, with default options: its address is the\n"
    "                         previous logger's + 1, its name MODEL-SIM-A and its serial\n"
    "                         number SIMAAAA (A its address, four digits). A frame for\n"
    "                         an address that no logger serves gets no answer.\n"
    "  --shared-serial        loggers of the line may report one serial number (a fault\n"
    "                         the collector must catch); without it that is refused\n"
    "Logger:\n"
    "  --address N            slave address (1)\n"
    "  --model VR30|VR31      (VR30)\n"
    "  --name TEXT            device name (VR30-SIM)\n"
    "  --serial TEXT          serial number (SIM0001)\n"
    "  --tag-prefix TEXT      tag names are TEXT1, TEXT2, ... (Tag)\n"
    "  --tag-name N:TEXT      tag N is named TEXT (repeatable; TEXT is taken as it stands)\n"
    "  --capacity N           record slots of the ring (1000)\n"
    "  --reported-capacity N  capacity the logger reports (the ring's)\n"
    "  --latest N             latest memory address (records - 1)\n"
    "  --records N            generated records, newest at --latest (100)\n"
    "  --newest EPOCH         time stamp of the newest record (2024-06-01 12:00:00 local)\n"
    "  --interval S           seconds between records (60)\n"
    "  --sent-every K         every K-th record is already sent to the cloud (0: none)\n"
    "  --csv FILE             records from FILE: address,pid,yyyy-mm-dd hh:mm:ss,value,sent\n"
    "  --dump FILE            write the served records to FILE in that form, newest first\n"
    "  --pid A:P,...          record at address A gets tag number P (0, 40, 200...)\n"
    "  --month0 A,...         record at address A gets month 0 (corrupted)\n"
    "  --nan A,...            record at address A gets a NaN value (corrupted)\n"
    "Faults (N-th record read counts reads of register 10006 from 1; LIST is\n"
    "N,N-M,... or all):\n"
    "  --exception-first K    exception reply 01 83 06 to the first K record reads\n"
    "  --bad-crc-reads LIST   these record reads answer a corrupted byte (CRC no longer matches)\n"
    "  --split-reads LIST     these record reads answer in three pieces\n"
    "  --silent-reads LIST    these record reads get no answer\n"
    "  --silent-request F:R,..never answer function F at register number R (3:1, 16:10006)\n"
    "  --silent               answer nothing at all\n"
    "  --garbage-reads LIST   these record reads answer 1 to 40 random bytes\n"
    "  --truncated-reads LIST these record reads answer the reply cut short (no CRC)\n"
    "  --overlong-reads LIST  these record reads answer the reply followed by 5 random bytes\n"
    "  --wrong-address-reads LIST  these record reads answer for slave address + 1 (valid CRC,\n"
    "                              the value 1000 higher)\n"
    "  --wrong-function-reads LIST these record reads answer as function 4 (valid CRC, the\n"
    "                              value 1000 higher)\n"
    "  --wrong-count-reads LIST    these record reads answer with a wrong byte count (valid CRC)\n"
    "  --lost-reads LIST      these record reads are answered, and the reply is lost on the line\n"
    "  --silent-pointer-writes LIST  these writes of the read pointer (counted from 1, the\n"
    "                         download's first write included) get no answer and change nothing\n"
    "  --noise PERCENT        each record read is spoilt with this chance, by one of the\n"
    "                         faults above, a corrupted byte, or a reply lost on the line\n"
    "  --seed N               seed of --noise and the random bytes (1), for the whole line:\n"
    "                         the first logger takes N, the second N + 1, and so on\n"
    "  --hangup-after-reads N after N record reads of this logger, close the line and exit\n"
    "                         (an unplugged logger; on a bus, the whole line goes)\n"
    "  --stats FILE           after every record read, FILE holds the number of record\n"
    "                         reads so far (for counting what a download asked for)\n"
    "A spoilt or lost reply still moves the read pointer on, as the logger sent it.\n"
    "Other:\n"
    "  -v, --verbose          print every request to standard error\n"
    "  -h, --help             this text\n"
    "      --version          the version (of the collector it was built with)\n";

// What holds for the whole line.
struct LineOptions
{
    // An empty device means serving on a new pseudo-terminal; link, when given, becomes a symbolic
    // link to that pty.
    std::string device, link;
    int baud = 9600;
    char parity = 'N';
    int stopBits = 1;
    // 0 turns pacing off; otherwise serve holds each reply until the request and reply bytes,
    // times paceBits, would have crossed a line at paceBaud.
    long paceBaud = 0;
    int paceBits = 10;
    // Logger k on the line is seeded with seed + k, so each logger draws its own reproducible
    // sequence.
    unsigned seed = 1;
    bool verbose = false;
    bool sharedSerial = false;
};

// One logger on the line: its identity, memory and fault switches.
struct LoggerOptions
{
    // Holds what parse read; finishLogger fills in the values derived from other options or from
    // the previous logger.
    int address = 1;
    bool vr30 = true;
    std::string name = "VR30-SIM", serial = "SIM0001", tagPrefix = "Tag";
    // A logger after the first derives what it was not given from its address.
    bool addressSet = false, nameSet = false, serialSet = false;
    int capacity = 1000;
    // -1 until finishLogger copies the ring's capacity in, unless --reported-capacity set it.
    long long reportedCapacity = -1;
    bool reportedCapacitySet = false;
    // A negative latest is replaced by finishLogger with one below the number of records kept.
    int latest = -1;
    int records = 100;
    // A negative newest makes setUp use a fixed local time instead.
    long long newest = -1;
    int interval = 60;
    int sentEvery = 0;
    std::string csv, dump;
    // Address and tag pairs applied after the records are filled, so they override generated or
    // loaded tags.
    std::vector<std::pair<int, int>> pids;
    std::vector<int> month0, nan;
    int exceptionFirst = 0;
    // These fault lists keep their text and are matched by inList against the record read number
    // at each read.
    std::string badCrcReads, splitReads, silentReads;
    // Function code and 1-based register number pairs whose requests are never answered.
    std::set<std::pair<int, int>> silentRequests;
    bool silent = false;
    std::vector<std::pair<int, std::string>> tagNames;
    std::string garbageReads, truncatedReads, overlongReads, wrongAddressReads, wrongFunctionReads;
    std::string wrongCountReads;
    int noisePercent = 0;
    // -1 turns the hang-up off.
    long hangupAfterReads = -1;
    std::string stats;
    std::string lostReads, silentPointerWrites;
};

// The line's options once, and one LoggerOptions per block of options that --next separates, in
// command-line order; the index also sets each logger's seed.
struct Options
{
    LineOptions line;
    std::vector<LoggerOptions> loggers;
};

// --noise picks among the first seven faults, Garbage to Lost.
enum class Spoil {
    None,
    Garbage,
    Truncated,
    Overlong,
    BadCrc,
    WrongAddress,
    WrongFunction,
    Lost,
    // Listed after Lost, so the 1..7 that spoilOf draws for --noise never reaches it; only
    // --wrong-count-reads produces it.
    WrongCount
};

// "3,5-7,all": true when n is in the list.
bool inList(const std::string &list, long n)
{
    // An empty list matches nothing, and "all" matches every read number.
    if (list.empty())
        return false;
    if (list == "all")
        return true;
    // Items are comma-separated, each a range from-to, inclusive, or a single number; an item that
    // parses as neither matches nothing. For n 6, "3,5-7" fails on "3" and matches "5-7".
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(pos, end - pos);
        long from = 0, to = 0;
        // The range form is tried first because "%ld" alone would accept the 5 of "5-7" and miss
        // the range.
        if (std::sscanf(item.c_str(), "%ld-%ld", &from, &to) == 2) {
            if (n >= from && n <= to)
                return true;
        } else if (std::sscanf(item.c_str(), "%ld", &from) == 1 && n == from) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::vector<int> intList(const char *text)
{
    std::vector<int> values;
    // Each item is read with strtol and a comma steps to the next; any other character ends the
    // list, so "4,9" gives 4 and 9, and text that is not a number gives a single 0.
    for (const char *p = text; *p;) {
        char *end;
        values.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end + std::strlen(end);
    }
    return values;
}

// Never returns, so value() and other callers need no path after a usage error.
[[noreturn]] void usageError(const char *message)
{
    std::fprintf(stderr, "vr30-logger-sim: %s\n\n%s", message, Usage);
    std::exit(2);
}

// Completes one logger's options once all are read. A logger after the first
// takes the next address and a name and serial number of its own, so that two
// loggers on one bus are told apart wherever they are stored.
void finishLogger(LoggerOptions &o, const LoggerOptions *previous)
{
    // Only loggers after the first derive values; the first keeps what was given or the built-in
    // defaults.
    if (previous) {
        if (!o.addressSet)
            o.address = previous->address + 1;
        char digits[16];
        // Address 2 gives serial SIM0002 and name VR30-SIM-2: the serial uses the padded digits,
        // the name the plain number.
        std::snprintf(digits, sizeof digits, "%04d", o.address);
        if (!o.nameSet)
            o.name = std::string(o.vr30 ? "VR30" : "VR31") + "-SIM-" + std::to_string(o.address);
        if (!o.serialSet)
            o.serial = std::string("SIM") + digits;
    }
    if (o.capacity < 1)
        usageError("--capacity must be at least 1");
    // Default latest is one below the records the ring holds: 100 records in 1000 slots give 99,
    // 1500 give 999, and no records give 0.
    if (o.latest < 0)
        o.latest = (o.records > 0 ? std::min(o.records, o.capacity) : 1) - 1;
    // Checked after the default is set, so a latest given on the command line is held to the same
    // bound.
    if (o.latest >= o.capacity)
        usageError("--latest must lie below --capacity");
    // The reported capacity follows the ring unless set apart, so a logger can report a capacity
    // its ring does not have.
    if (!o.reportedCapacitySet)
        o.reportedCapacity = o.capacity;
}

// Options are read left to right; logger options go to the logger o points at, and --next moves o
// to a new one.
Options parse(int argc, char **argv)
{
    Options options;
    LineOptions &line = options.line;
    // The first logger exists before any option is read, so options before the first --next
    // describe it.
    options.loggers.emplace_back();
    LoggerOptions *o = &options.loggers.back();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value() takes the next argument and advances i past it, or stops with a usage error when
        // none is left.
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc)
                usageError(("missing value of " + a).c_str());
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("vr30-logger-sim %s\n", VR30_VERSION);
            std::exit(0);
        } else if (a == "--device")
            line.device = value();
        else if (a == "--baud")
            line.baud = std::atoi(value());
        else if (a == "--parity")
            line.parity = value()[0];
        else if (a == "--stop")
            line.stopBits = std::atoi(value());
        else if (a == "--link")
            line.link = value();
        else if (a == "--shared-serial")
            line.sharedSerial = true;
        else if (a == "--next") {
            options.loggers.emplace_back();
            // emplace_back may move the vector's elements, so o is taken again from back() rather
            // than kept.
            o = &options.loggers.back();
        } else if (a == "--address") {
            o->address = std::atoi(value());
            o->addressSet = true;
        }
        else if (a == "--pace-baud")
            line.paceBaud = std::atol(value());
        else if (a == "--pace-bits")
            line.paceBits = std::atoi(value());
        else if (a == "--model")
            o->vr30 = std::string(value()) == "VR30";
        else if (a == "--name") {
            o->name = value();
            o->nameSet = true;
        } else if (a == "--serial") {
            o->serial = value();
            o->serialSet = true;
        }
        else if (a == "--tag-prefix")
            o->tagPrefix = value();
        else if (a == "--tag-name") {
            const std::string item = value();
            const size_t colon = item.find(':');
            if (colon == std::string::npos)
                usageError("--tag-name takes N:TEXT");
            // The tag number is everything before the first colon and the name all after it:
            // "3:A:B" names tag 3 "A:B".
            o->tagNames.emplace_back(std::atoi(item.substr(0, colon).c_str()), item.substr(colon + 1));
        } else if (a == "--capacity")
            o->capacity = std::atoi(value());
        else if (a == "--reported-capacity") {
            o->reportedCapacity = std::atoll(value());
            o->reportedCapacitySet = true;
        } else if (a == "--latest")
            o->latest = std::atoi(value());
        else if (a == "--records")
            o->records = std::atoi(value());
        else if (a == "--newest")
            o->newest = std::atoll(value());
        else if (a == "--interval")
            o->interval = std::atoi(value());
        else if (a == "--lost-reads")
            o->lostReads = value();
        else if (a == "--silent-pointer-writes")
            o->silentPointerWrites = value();
        else if (a == "--stats")
            o->stats = value();
        else if (a == "--sent-every")
            o->sentEvery = std::atoi(value());
        else if (a == "--csv")
            o->csv = value();
        else if (a == "--dump")
            o->dump = value();
        else if (a == "--pid") {
            const char *p = value();
            // %n gives the characters each pair used, so p steps from pair to pair: "7:40,9:0"
            // yields (7, 40) and (9, 0).
            while (*p) {
                int address, pid, used = 0;
                if (std::sscanf(p, "%d:%d%n", &address, &pid, &used) != 2)
                    usageError("--pid takes A:P,...");
                o->pids.emplace_back(address, pid);
                p += used;
                if (*p == ',')
                    ++p;
            }
        } else if (a == "--month0")
            o->month0 = intList(value());
        else if (a == "--nan")
            o->nan = intList(value());
        else if (a == "--exception-first")
            o->exceptionFirst = std::atoi(value());
        else if (a == "--bad-crc-reads")
            o->badCrcReads = value();
        else if (a == "--split-reads")
            o->splitReads = value();
        else if (a == "--silent-reads")
            o->silentReads = value();
        else if (a == "--silent-request") {
            const char *p = value();
            while (*p) {
                int function, reg, used = 0;
                if (std::sscanf(p, "%d:%d%n", &function, &reg, &used) != 2)
                    usageError("--silent-request takes F:R,...");
                // Kept in a set, so a repeated pair adds nothing.
                o->silentRequests.emplace(function, reg);
                p += used;
                if (*p == ',')
                    ++p;
            }
        } else if (a == "--silent")
            o->silent = true;
        else if (a == "--garbage-reads")
            o->garbageReads = value();
        else if (a == "--truncated-reads")
            o->truncatedReads = value();
        else if (a == "--overlong-reads")
            o->overlongReads = value();
        else if (a == "--wrong-address-reads")
            o->wrongAddressReads = value();
        else if (a == "--wrong-function-reads")
            o->wrongFunctionReads = value();
        else if (a == "--wrong-count-reads")
            o->wrongCountReads = value();
        else if (a == "--noise")
            o->noisePercent = std::atoi(value());
        else if (a == "--seed")
            line.seed = unsigned(std::strtoul(value(), nullptr, 10));
        else if (a == "--hangup-after-reads")
            o->hangupAfterReads = std::atol(value());
        else if (a == "-v" || a == "--verbose")
            line.verbose = true;
        else
            usageError(("unknown option " + a).c_str());
    }
    // Checks run after every option is read, so a logger's defaults derive from a previous logger
    // that is already complete.
    std::set<int> addresses;
    std::set<std::string> serials;
    for (size_t k = 0; k < options.loggers.size(); ++k) {
        LoggerOptions &logger = options.loggers[k];
        // Loggers are finished in order, so the previous one is finished before this one reads its
        // address.
        finishLogger(logger, k > 0 ? &options.loggers[k - 1] : nullptr);
        // The range 1..247 is enforced only when the line carries more than one logger.
        if (options.loggers.size() > 1 && (logger.address < 1 || logger.address > 247))
            usageError(("slave address " + std::to_string(logger.address) + " outside 1..247").c_str());
        // Two loggers at one address are always refused; a repeated serial number only without
        // --shared-serial.
        if (!addresses.insert(logger.address).second)
            usageError(("two loggers at slave address " + std::to_string(logger.address)).c_str());
        if (!serials.insert(logger.serial).second && !line.sharedSerial)
            usageError(("two loggers with serial number " + logger.serial).c_str());
    }
    return options;
}

// The Modbus RTU CRC-16: starts at 0xFFFF and shifts each byte in least significant bit first with
// the reflected polynomial 0xA001.
uint16_t crc16(const uint8_t *bytes, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// The CRC goes on the wire low byte first, the order readFrame checks it in.
void appendCrc(std::vector<uint8_t> &frame)
{
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
}

// Text two characters per register, the first character in the low byte.
void putText(uint16_t *registers, int count, const std::string &text)
{
    for (int k = 0; k < count; ++k) {
        // Characters beyond the text are zeros, and text longer than two per register is cut: "AB"
        // in one register gives 0x4241.
        const uint8_t low = size_t(2 * k) < text.size() ? uint8_t(text[size_t(2 * k)]) : 0;
        const uint8_t high = size_t(2 * k + 1) < text.size() ? uint8_t(text[size_t(2 * k + 1)]) : 0;
        registers[k] = uint16_t(high << 8 | low);
    }
}

void putLong(uint16_t *registers, int32_t value)
{
    // Low word in the first register, the same order toRegisters uses for 32-bit values and
    // getLong reads back.
    registers[0] = uint16_t(uint32_t(value) & 0xFFFF);
    registers[1] = uint16_t(uint32_t(value) >> 16);
}

int32_t getLong(const uint16_t *registers)
{
    return int32_t(uint32_t(registers[0]) | uint32_t(registers[1]) << 16);
}

int tagNameAddress(bool vr30, int tag)
{
    static const int vr30First[10] = {211, 240, 269, 298, 327, 350, 373, 386, 399, 412};
    static const int vr31First[10] = {213, 242, 271, 300, 329, 352, 375, 388, 401, 414};
    // Tags 1 to 10 take the tables; later tags follow at a fixed stride, so VR30 tag 12 starts at
    // 428 + 27 = 455.
    if (tag <= 10)
        return vr30 ? vr30First[tag - 1] : vr31First[tag - 1];
    return vr30 ? 428 + 27 * (tag - 11) : 430 + 22 * (tag - 11);
}

void writeAll(int fd, const uint8_t *bytes, size_t length)
{
    // Repeats over partial writes and EINTR; any other error drops what is left of the frame
    // without a message.
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes += n;
        length -= size_t(n);
    }
}

long long nanosUntil(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Positive while the deadline lies ahead, zero or negative once it has passed.
    return (long long)(deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
}

// Sleeps until shortly before the deadline and waits out the rest awake: a
// sleeping process wakes up to a tenth of a millisecond late, which at 115200
// baud is more than a character.
void sleepUntil(const timespec &deadline)
{
    constexpr long long AwakeTail = 200000;
    const long long left = nanosUntil(deadline);
    // When the deadline is 0.2 ms away or less, or already past, no sleep is tried at all.
    if (left > AwakeTail) {
        timespec early = deadline;
        // Takes 200000 ns off with a borrow: tv_nsec 100000 becomes 999900000 of the second
        // before.
        early.tv_nsec -= long(AwakeTail);
        if (early.tv_nsec < 0) {
            early.tv_nsec += 1000000000L;
            --early.tv_sec;
        }
        // An absolute deadline means a sleep restarted after a signal still ends at the same
        // moment.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &early, nullptr) == EINTR) {
        }
    }
    // Spins through the last 0.2 ms, reading the clock until the deadline passes.
    while (nanosUntil(deadline) > 0) {
    }
}

timespec addNanos(timespec t, long long nanos)
{
    // The nanoseconds split into whole seconds and a remainder, and a sum of a billion or more
    // carries one second.
    t.tv_sec += time_t(nanos / 1000000000LL);
    t.tv_nsec += long(nanos % 1000000000LL);
    if (t.tv_nsec >= 1000000000L) {
        ++t.tv_sec;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// The fault a record read's reply suffers: a listed one, else a random one
// with the --noise chance.
Spoil spoilOf(const LoggerOptions &o, long read, std::mt19937 &random)
{
    // The listed faults are checked in a fixed order and the first match wins; the random
    // generator is drawn from only when no list matches and --noise is set, so the listed faults
    // leave the random sequence alone.
    if (inList(o.garbageReads, read))
        return Spoil::Garbage;
    if (inList(o.truncatedReads, read))
        return Spoil::Truncated;
    if (inList(o.overlongReads, read))
        return Spoil::Overlong;
    if (inList(o.wrongAddressReads, read))
        return Spoil::WrongAddress;
    if (inList(o.wrongFunctionReads, read))
        return Spoil::WrongFunction;
    if (inList(o.wrongCountReads, read))
        return Spoil::WrongCount;
    if (inList(o.lostReads, read))
        return Spoil::Lost;
    // Two draws: one for the chance in percent, one for the fault among the values 1 to 7.
    if (o.noisePercent > 0 && int(random() % 100) < o.noisePercent)
        return Spoil(1 + random() % 7);
    return Spoil::None;
}

// Adds 1000 to the value of a record reply without its CRC: the float in
// registers 6 and 7, low word first, each word high byte first.
void shiftRecordValue(std::vector<uint8_t> &reply)
{
    // A read reply holds slave address, function and byte count, then two bytes per register, so
    // register 6 starts at byte 3 + 12 = 15.
    constexpr size_t At = 3 + 2 * 6;
    if (reply.size() < At + 4)
        return;
    // Reassembles the float from the low word at At and the high word at At + 2, each word high
    // byte first.
    uint32_t bits = uint32_t(reply[At]) << 8 | reply[At + 1] | uint32_t(reply[At + 2]) << 24 |
                    uint32_t(reply[At + 3]) << 16;
    float value;
    std::memcpy(&value, &bits, sizeof bits);
    value += 1000.0f;
    std::memcpy(&bits, &value, sizeof bits);
    reply[At] = uint8_t(bits >> 8);
    reply[At + 1] = uint8_t(bits);
    reply[At + 2] = uint8_t(bits >> 24);
    reply[At + 3] = uint8_t(bits >> 16);
}

// Spoils a whole reply frame (address .. CRC) as the line would.
void spoilReply(std::vector<uint8_t> &reply, Spoil spoil, std::mt19937 &random)
{
    switch (spoil) {
    case Spoil::Garbage:
        // The whole reply is replaced by 1 to 40 random bytes.
        reply.resize(1 + random() % 40);
        for (uint8_t &b : reply)
            b = uint8_t(random());
        break;
    case Spoil::Truncated:
        // Keeps between 1 and all but one byte: a 21-byte reply keeps 1 to 20, so at least the
        // last CRC byte is gone.
        reply.resize(1 + random() % (reply.size() - 1));
        break;
    case Spoil::Overlong:
        for (int i = 0; i < 5; ++i)
            reply.push_back(uint8_t(random()));
        break;
    case Spoil::WrongAddress:
    case Spoil::WrongFunction:
    case Spoil::WrongCount:
        // The CRC is dropped, the content changed and a fresh CRC appended, so the frame passes a
        // CRC check and only its content is wrong.
        reply.resize(reply.size() - 2);
        // Another slave's data, or another table's: taken for the record, it
        // would store a value the logger never had.
        shiftRecordValue(reply);
        if (spoil == Spoil::WrongAddress)
            reply[0] = uint8_t(reply[0] + 1);
        else if (spoil == Spoil::WrongFunction)
            reply[1] = MODBUS_FC_READ_INPUT_REGISTERS;
        else
            reply[2] = uint8_t(reply[2] + 2);
        // For WrongCount the byte count is 2 higher than the data that follows.
        appendCrc(reply);
        break;
    // BadCrc and Lost change nothing here: serve flips a bit for BadCrc and skips sending for
    // Lost.
    case Spoil::None:
    case Spoil::BadCrc:
    case Spoil::Lost:
        break;
    }
}

// Rewritten after every record read rather than on exit, so that a test can
// read it while the simulator still serves the next download.
void writeStats(const std::string &path, long recordReads)
{
    // Without --stats no file is written.
    if (path.empty())
        return;
    const std::string text = std::to_string(recordReads) + "\n";
    // Written to a temporary file and renamed over the path, so a reader sees either the old count
    // or the new one, never a half-written file.
    const std::string temporary = path + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return;
    std::fputs(text.c_str(), f);
    if (std::fclose(f) == 0)
        std::rename(temporary.c_str(), path.c_str());
}

// Ends at once with _exit, which may be called from a signal handler, without running destructors
// or flushing streams.
void quit(int)
{
    _exit(0);
}

// Register numbers are 1-based; the mapping is indexed by wire address.
constexpr int CapacityAddress = 10000;
// The latest address the logger reports, a 32-bit value in two registers.
constexpr int LatestAddress = 10002;
// A 1 here makes record reads skip records already sent.
constexpr int FilterAddress = 10004;
// The read pointer's two registers start here, and a record read takes eight registers from here,
// so the served record overlays the pointer.
constexpr int PointerAddress = 10005;
constexpr int RecordRegisters = 8;

// One logger on the line: its memory, its register map and the counts its
// fault switches go by.
class SimLogger
{
public:
    // VR30 has 30 tags, VR31 110; the random generator gets the seed main derived for this logger.
    SimLogger(const LoggerOptions &options, unsigned seed)
        : o(options)
        , memory(options.capacity, options.latest)
        , tagCount(options.vr30 ? 30 : 110)
        , random(seed)
    {
    }
    // The register map belongs to this logger alone; copying is deleted so the map is never freed
    // twice.
    ~SimLogger()
    {
        if (map)
            modbus_mapping_free(map);
    }
    SimLogger(const SimLogger &) = delete;
    SimLogger &operator=(const SimLogger &) = delete;

    int address() const { return o.address; }

    // Fills the memory and the registers; false after a message on standard error.
    bool setUp();

    // Answers one request frame (its CRC checked, `length` with the CRC) as
    // the logger would. `answer` is false for a broadcast: it acts, and
    // sends nothing back. `bus` names the slave in the --verbose line.
    void serve(modbus_t *ctx, int fd, const uint8_t *query, int length, const timespec &arrived,
               const LineOptions &line, bool answer, bool bus);

private:
    LoggerOptions o;
    LoggerMemory memory;
    int tagCount;
    modbus_mapping_t *map = nullptr;
    // The ring address the next record read serves.
    int pointer = 0;
    // Counts record reads from 1; the fault lists, --exception-first, --hangup-after-reads and
    // --stats all go by it.
    long recordReads = 0;
    long pointerWrites = 0;
    std::mt19937 random;
};

// Fills the memory, applies the --pid, --month0 and --nan changes, dumps, then builds the
// registers, so a dump shows the records exactly as they will be served.
bool SimLogger::setUp()
{
    if (!o.csv.empty()) {
        std::string error;
        if (!memory.loadCsv(o.csv, &error)) {
            std::fprintf(stderr, "vr30-logger-sim: %s\n", error.c_str());
            return false;
        }
    } else {
        // Without --newest, 2024-06-01 12:00 local time; tm_isdst -1 lets mktime decide whether
        // daylight saving applies.
        long long newest = o.newest;
        if (newest < 0) {
            struct tm parts = {};
            parts.tm_year = 2024 - 1900;
            parts.tm_mon = 5;
            parts.tm_mday = 1;
            parts.tm_hour = 12;
            parts.tm_isdst = -1;
            newest = mktime(&parts);
        }
        memory.generate(o.records, tagCount, newest, o.interval, o.sentEvery);
    }
    // A --pid address outside the ring stops the program with a usage error, while --month0 and
    // --nan skip such addresses.
    for (const auto &[address, pid] : o.pids) {
        if (address < 0 || address >= memory.capacity())
            usageError("--pid address outside the ring");
        SimRecord &r = memory.slot(address);
        // A tag given to an empty slot fills it with an unsent record of value 1 on 2024-01-01,
        // its time taken from the address: 3725 gives 01:02:05.
        if (r.pid == 0 && pid != 0) {
            r.year = 24, r.month = 1, r.day = 1, r.flags = 0x08, r.value = 1.0f;
            r.hour = uint8_t(address / 3600 % 24), r.minute = uint8_t(address / 60 % 60),
            r.second = uint8_t(address % 60);
        }
        // Tag 0 empties a slot, which then reads as the end of the records.
        r.pid = uint8_t(pid);
    }
    for (const int address : o.month0)
        if (address >= 0 && address < memory.capacity())
            memory.slot(address).month = 0;
    for (const int address : o.nan)
        if (address >= 0 && address < memory.capacity()) {
            // The bit pattern of a quiet NaN float.
            const uint32_t bits = 0x7FC00000u;
            std::memcpy(&memory.slot(address).value, &bits, sizeof bits);
        }
    // A dump that cannot be written stops start-up.
    if (!o.dump.empty() && !memory.dumpCsv(o.dump)) {
        std::fprintf(stderr, "vr30-logger-sim: cannot write %s\n", o.dump.c_str());
        return false;
    }

    // 65536 holding registers, so any 16-bit register address indexes inside the table; no coils
    // or input registers.
    map = modbus_mapping_new(0, 0, 65536, 0);
    if (!map) {
        std::perror("vr30-logger-sim: modbus_mapping_new");
        return false;
    }
    uint16_t *reg = map->tab_registers;
    // The device name fills nine registers at address 0, up to 18 characters.
    putText(reg + 0, 9, o.name);
    putText(reg + (o.vr30 ? 5129 : 5248), 8, o.serial);
    for (int t = 1; t <= tagCount; ++t)
        putText(reg + tagNameAddress(o.vr30, t), 9, o.tagPrefix + std::to_string(t));
    for (const auto &[tag, name] : o.tagNames)
        if (tag >= 1 && tag <= tagCount)
            putText(reg + tagNameAddress(o.vr30, tag), 9, name);
    // The reported capacity is cut to 32 bits when stored.
    putLong(reg + CapacityAddress, int32_t(o.reportedCapacity));
    putLong(reg + LatestAddress, memory.latest());
    reg[FilterAddress] = 0;
    // The pointer register and the pointer both start at latest, so the first record read serves
    // the newest record.
    putLong(reg + PointerAddress, memory.latest());
    pointer = memory.latest();
    return true;
}

void SimLogger::serve(modbus_t *ctx, int fd, const uint8_t *query, int length, const timespec &arrived,
                      const LineOptions &line, bool answer, bool bus)
{
    // Start register and count are read big-endian from bytes 2 to 5 of the frame, wire addresses
    // starting at 0.
    uint16_t *reg = map->tab_registers;
    const int function = query[1];
    const int address = query[2] << 8 | query[3];
    const int count = query[4] << 8 | query[5];
    if (line.verbose) {
        if (bus)
            std::fprintf(stderr, "slave %d: ", o.address);
        std::fprintf(stderr, "request function %d register %d count %d\n", function, address + 1, count);
    }
    // Silent requests return before any counter moves, so they count neither as record reads nor
    // as pointer writes.
    if (o.silent || o.silentRequests.count({function, address + 1}))
        return;
    // A write that covers both pointer registers: at 10005 with count 2, 10007 > 10006 counts,
    // while count 1 does not.
    const bool pointerWrite = function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS && address <= PointerAddress &&
                              address + count > PointerAddress + 1;
    // Counted from 1 only among pointer writes; an unanswered one returns before the map or the
    // pointer change.
    if (pointerWrite && inList(o.silentPointerWrites, ++pointerWrites))
        return;

    // Only a read of exactly eight registers at the pointer counts as a record read.
    const bool recordRead =
        function == MODBUS_FC_READ_HOLDING_REGISTERS && address == PointerAddress && count == RecordRegisters;
    bool exception = false, badCrc = false, split = false;
    Spoil spoil = Spoil::None;
    if (recordRead) {
        ++recordReads;
        writeStats(o.stats, recordReads);
        // With N set, read N + 1 ends the process, so exactly N record reads are answered; with 0
        // the first one ends it.
        if (o.hangupAfterReads >= 0 && recordReads > o.hangupAfterReads) {
            // Pulled from the line: both ends of the pty go with the process.
            std::fprintf(stderr, "vr30-logger-sim: line closed after %ld record reads\n", recordReads - 1);
            _exit(0);
        }
        // Returns before the pointer moves, so the same record is served again on the next read.
        if (inList(o.silentReads, recordReads))
            return;
        // Reads 1 to K get the busy exception; these never draw a fault and leave the pointer
        // where it is.
        exception = recordReads <= o.exceptionFirst;
        badCrc = inList(o.badCrcReads, recordReads);
        split = inList(o.splitReads, recordReads);
        if (!exception)
            spoil = spoilOf(o, recordReads, random);
        // A random BadCrc becomes the same bit flip as a listed one.
        if (spoil == Spoil::BadCrc) {
            badCrc = true;
            spoil = Spoil::None;
        }
        if (!exception) {
            // Skip records the logger already passed to the cloud, when asked to.
            if (reg[FilterAddress] == 1) {
                // Stops at an empty slot, at an unsent record, or after one full lap when every
                // record is sent.
                for (int n = 0;
                     n < memory.capacity() && memory.slot(pointer).pid != 0 && memory.slot(pointer).sent(); ++n)
                    pointer = memory.older(pointer);
            }
            // The record is copied into the pointer registers, so a plain modbus_reply returns it.
            LoggerMemory::toRegisters(memory.slot(pointer), reg + PointerAddress);
        }
    }

    std::vector<uint8_t> reply;
    if (exception) {
        reply = {uint8_t(o.address), uint8_t(function | 0x80), MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY};
        appendCrc(reply);
    } else if (badCrc || split || spoil != Spoil::None) {
        // Built by hand, each register high byte first as a read reply carries it, so it can be
        // spoilt before it is sent.
        reply = {uint8_t(o.address), uint8_t(function), uint8_t(2 * count)};
        for (int i = 0; i < count; ++i) {
            reply.push_back(uint8_t(reg[address + i] >> 8));
            reply.push_back(uint8_t(reg[address + i] & 0xFF));
        }
        appendCrc(reply);
        if (badCrc)
            reply[3 + 12] ^= 0x10; // one bit of the value flipped on the line
        spoilReply(reply, spoil, random);
    }

    if (line.paceBaud > 0 && answer) {
        // The reply may not leave before a real line would have carried the
        // request and the reply. The line serves one frame at a time, so
        // whatever slave the next request is for, it is read only after this
        // reply has gone.
        int replyLength = int(reply.size());
        // When libmodbus builds the reply later, its length is estimated: a read of 8 registers
        // gives 2 * 8 + 5 = 21 bytes; a write reply is 8.
        if (reply.empty())
            replyLength = function == MODBUS_FC_READ_HOLDING_REGISTERS ? 2 * count + 5 : 8;
        // An 8-byte request and a 21-byte reply at 10 bits and 9600 baud: 290 bits, about 30.2 ms
        // after arrival.
        const long long nanos = (long long)(length + replyLength) * line.paceBits * 1000000000LL / line.paceBaud;
        sleepUntil(addNanos(arrived, nanos));
    }

    // libmodbus answers with the context's slave address, so it is set to this logger's before
    // each reply.
    modbus_set_slave(ctx, o.address);
    if (spoil == Spoil::Lost) {
        // Sent, and lost on the line.
    } else if (reply.empty()) {
        // Builds the reply from the request's own slave address; a broadcast gets none.
        modbus_reply(ctx, query, length, map);
    } else if (!answer) {
    } else if (split) {
        // Three pieces rounding up: a 21-byte reply goes out as 7, 7 and 7 bytes, with a 3 ms
        // pause after each one.
        const size_t piece = (reply.size() + 2) / 3;
        for (size_t at = 0; at < reply.size(); at += piece) {
            writeAll(fd, reply.data() + at, std::min(piece, reply.size() - at));
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            sleepUntil(addNanos(now, 3000000));
        }
    } else {
        writeAll(fd, reply.data(), reply.size());
    }

    // The pointer moves on after every record read that was not an exception, even when the reply
    // was spoilt, lost or, for a broadcast, never sent.
    if (recordRead && !exception)
        pointer = memory.older(pointer);
    if (pointerWrite) {
        const int32_t written = getLong(reg + PointerAddress);
        // modbus_reply has already stored the written value; one outside the ring sets the pointer
        // to 0.
        pointer = written >= 0 && written < memory.capacity() ? written : 0;
    }
}

// How many bytes of a request follow the function code before its data, and
// how many data bytes the request announces: the framing libmodbus's own RTU
// server uses, so that the frames it accepted are the frames accepted here.
int metaLength(int function)
{
    // Function codes 1 to 6 carry a start address and a quantity or value, four bytes.
    if (function <= MODBUS_FC_WRITE_SINGLE_REGISTER)
        return 4;
    if (function == MODBUS_FC_WRITE_MULTIPLE_COILS || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
        return 5;
    if (function == MODBUS_FC_MASK_WRITE_REGISTER)
        return 6;
    if (function == MODBUS_FC_WRITE_AND_READ_REGISTERS)
        return 9;
    // Any other function counts as having no fields, so its frame is taken as address, function
    // and CRC.
    return 0;
}

int dataLength(const uint8_t *frame)
{
    switch (frame[1]) {
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // Address, function, start address and quantity come first, then the byte count at offset
        // 6.
        return frame[6];
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        // In a write-and-read request the byte count of the write part sits at offset 10.
        return frame[10];
    default:
        return 0;
    }
}

// Reads one request frame, whatever slave it is for. libmodbus's receive
// cannot serve a bus: it drops a request for another slave and then takes the
// next frame for that slave's reply, which on a bus of simulated loggers is
// the next request. Returns the frame's length with its CRC; 0 for a frame to
// drop (cut short for longer than the byte time-out, too long, or a bad CRC);
// -1 when the line went away.
int readFrame(int fd, uint8_t *frame)
{
    constexpr int ByteTimeoutMs = 50;
    // want grows in stages: 2 bytes of head, then the function's fields, then the data and the
    // 2-byte CRC.
    int have = 0, want = 2;
    enum { Head, Meta, Rest } stage = Head;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The first byte of a frame may be waited for indefinitely; a gap of more than 50 ms once
        // a frame has begun drops it.
        const int ready = ::poll(&p, 1, have == 0 ? -1 : ByteTimeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (ready == 0)
            return 0;
        const ssize_t n = ::read(fd, frame + have, size_t(want - have));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return -1;
        }
        // A read of nothing with a hang-up or error reported counts as the line gone; otherwise
        // polling goes on.
        if (n == 0) {
            if (p.revents & (POLLHUP | POLLERR)) {
                errno = EIO;
                return -1;
            }
            continue;
        }
        have += int(n);
        if (have < want)
            continue;
        if (stage == Head) {
            stage = Meta;
            // For function 3, want becomes 2 + 4 = 6, then 6 + 0 + 2 = 8 once the fields are in.
            want += metaLength(frame[1]);
            if (have < want)
                continue;
        }
        if (stage == Meta) {
            stage = Rest;
            want += dataLength(frame) + 2;
            // A frame that would exceed the largest RTU frame is dropped before more is read.
            if (want > MODBUS_RTU_MAX_ADU_LENGTH)
                return 0;
            if (have < want)
                continue;
        }
        // The CRC covers all but the last two bytes, which hold it low byte first.
        const uint16_t crc = crc16(frame, size_t(have - 2));
        if (frame[have - 2] != (crc & 0xFF) || frame[have - 1] != crc >> 8)
            return 0;
        return have;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Returns only with valid options; help, version and usage errors end the process inside
    // parse.
    const Options options = parse(argc, argv);
    const LineOptions &line = options.line;
    // SIGTERM and SIGINT end the process at once; with SIGPIPE ignored, a write to a closed line
    // fails with an error instead of killing it.
    std::signal(SIGTERM, quit);
    std::signal(SIGINT, quit);
    std::signal(SIGPIPE, SIG_IGN);
    // Pacing sleeps a few milliseconds per reply: wake up on time, not up to 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    std::vector<std::unique_ptr<SimLogger>> loggers;
    for (size_t k = 0; k < options.loggers.size(); ++k) {
        // Each logger's seed is the line's seed plus its index.
        loggers.push_back(std::make_unique<SimLogger>(options.loggers[k], line.seed + unsigned(k)));
        // A logger that cannot be set up stops the program with status 2.
        if (!loggers.back()->setUp())
            return 2;
    }
    // Used only to put the slave address in front of --verbose lines.
    const bool bus = loggers.size() > 1;

    modbus_t *ctx;
    if (!line.device.empty()) {
        // With a device, the path given is printed in the same way as a pty's, so callers read
        // either from the first line.
        ctx = modbus_new_rtu(line.device.c_str(), line.baud, line.parity, 8, line.stopBits);
        if (!ctx || modbus_connect(ctx) == -1) {
            std::fprintf(stderr, "vr30-logger-sim: cannot open %s: %s\n", line.device.c_str(),
                         modbus_strerror(errno));
            return 1;
        }
        std::printf("%s\n", line.device.c_str());
    } else {
        int master, slave;
        char slaveName[256];
        if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
            std::perror("vr30-logger-sim: openpty");
            return 1;
        }
        // Raw 8-bit transfer on the pair. The simulator keeps its slave end open
        // so that the master never sees a hang-up between two downloads.
        termios raw;
        // The pty is set to raw mode so bytes pass unchanged, without echo or line editing.
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // Close-on-exec keeps both ends out of any program this process might execute.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        // The context is created on a path it never opens; modbus_set_socket then hands it the pty
        // master, which modbus_reply writes to.
        ctx = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
        if (!ctx) {
            std::perror("vr30-logger-sim: modbus_new_rtu");
            return 1;
        }
        modbus_set_socket(ctx, master);
        if (!line.link.empty()) {
            ::unlink(line.link.c_str());
            // A failed link is reported and serving carries on without it.
            if (::symlink(slaveName, line.link.c_str()) != 0)
                std::perror("vr30-logger-sim: symlink");
        }
        // The slave end's path is what the collector opens.
        std::printf("%s\n", slaveName);
    }
    // Flushed so a parent reading through a pipe gets the path at once.
    std::fflush(stdout);

    // Only a start value: serve sets the slave address again before each reply.
    modbus_set_slave(ctx, loggers.front()->address());
    // libmodbus sleeps its response time-out before an exception reply: keep it short.
    modbus_set_response_timeout(ctx, 0, 2000);
    // A 50 ms byte time-out, the same gap readFrame allows between bytes.
    modbus_set_byte_timeout(ctx, 0, 50000);
    modbus_set_debug(ctx, FALSE);

    // readFrame and writeAll use this descriptor directly, alongside libmodbus.
    const int fd = modbus_get_socket(ctx);
    // Sized to the largest RTU frame, which readFrame never exceeds.
    std::vector<uint8_t> query(MODBUS_RTU_MAX_ADU_LENGTH);
    for (;;) {
        const int length = readFrame(fd, query.data());
        if (length < 0) {
            // A serial device went away.
            std::fprintf(stderr, "vr30-logger-sim: %s\n", modbus_strerror(errno));
            return 1;
        }
        if (length == 0)
            continue; // a frame cut short or with a bad CRC
        timespec arrived;
        // Taken once the whole frame has arrived; pacing counts from this moment.
        clock_gettime(CLOCK_MONOTONIC, &arrived);
        const int slaveAddress = query[0];
        // A broadcast is acted on by every logger and answered by none.
        if (slaveAddress == MODBUS_BROADCAST_ADDRESS) {
            for (const auto &logger : loggers)
                logger->serve(ctx, fd, query.data(), length, arrived, line, false, bus);
            continue;
        }
        SimLogger *target = nullptr;
        // parse refuses two loggers at one address, so at most one matches.
        for (const auto &logger : loggers)
            if (logger->address() == slaveAddress)
                target = logger.get();
        if (!target) {
            // Nobody on the line has this address: no answer at all.
            if (line.verbose)
                std::fprintf(stderr, "slave %d: no logger, no answer\n", slaveAddress);
            continue;
        }
        // Only the addressed logger acts and answers.
        target->serve(ctx, fd, query.data(), length, arrived, line, true, bus);
    }
}
