#pragma once

#include <cstddef>
#include <cstdint>

// Entry functions shared by the libFuzzer programs and the corpus replay of the
// test suite. Each takes arbitrary bytes, drives one piece of the core with
// them, and checks what must hold for every input; a broken check prints what
// broke and aborts, so both libFuzzer and the replay report it as a crash.
// Each returns 0, as libFuzzer expects.

// The settings-file reader and writer: the bytes become a file's content and
// the section, key and value of one write that a re-read must return.
int FuzzIniFile(const uint8_t *data, size_t size);

// The stored-password cipher: the bytes as stored text to decrypt, and as a
// password whose encryption must decrypt to itself.
int FuzzStoredSecret(const uint8_t *data, size_t size);

// Reply acceptance: the bytes as the reply to each request kind the download
// sends, and an accepted record read decoded.
int FuzzReply(const uint8_t *data, size_t size);

// The event-log line builder and the strict conversions of settings values.
int FuzzLogLine(const uint8_t *data, size_t size);

struct FuzzTarget
{
    const char *name; // also the name of its corpus folder
    int (*entry)(const uint8_t *data, size_t size);
};

constexpr FuzzTarget FuzzTargets[] = {
    {"ini_file", FuzzIniFile},
    {"stored_secret", FuzzStoredSecret},
    {"reply", FuzzReply},
    {"log_line", FuzzLogLine},
};
