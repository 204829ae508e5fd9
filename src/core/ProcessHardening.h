#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace quillbox {

// Makes this process's memory unreadable from outside: no core file is written when it
// crashes (a core file holds whatever passwords were in memory) and other processes of the
// same user cannot attach to it. Called first thing in each program's main.
void hardenProcess();

// Overwrites the bytes of a buffer that held a password before it is let go, so that the
// password does not stay in freed memory. The buffer is empty afterwards.
void clearSecret(QByteArray& bytes);
void clearSecret(QString& text);
void clearSecret(void* data, size_t size);

}  // namespace quillbox
