#pragma once

#include <QByteArray>
#include <QString>

// The form in which the two passwords stand in the settings files: RC4 keyed
// with the SHA-1 digest of a key text, then Base64. It hides a password from
// a casual reader of the file; it is not protection against anyone who has the
// program, since the key texts ship with it.

QString EncryptSetting(const QString &plainText, const QString &keyText);
QString DecryptSetting(const QString &storedText, const QString &keyText);

// Byte-level forms, for tests against published vectors.
QByteArray Rc4(const QByteArray &key, const QByteArray &data);
QByteArray DecodeStoredBase64(const QByteArray &stored);

// The key texts. Each lives in a setting (read without writing a default back)
// whose default is the text that existing installations used, so their stored
// passwords still decrypt and an installation may choose its own key.
QString CloudPasswordKey();    // main settings file, SETTINGS / cxsifre_key, default "mowza"
QString DatabasePasswordKey(); // DB.ini, DB / password_key, default "0x5D17E9"
