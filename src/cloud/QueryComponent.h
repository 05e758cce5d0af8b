#pragma once

#include <QString>

// One value of the cloud request's query string, as the service must receive
// it: the value's code-page-1254 bytes (the service reads single-byte Turkish
// text), each byte other than a letter, digit, "-", ".", "_" or "~" written as
// "%" and two upper-case hex digits. A blank becomes "%20", "&", "=", "+", "#"
// and "%" can no longer end or change the value. A character outside the code
// page goes as "?" ("%3F"), as the code page cannot carry it.
QString QueryComponent(const QString &value);
