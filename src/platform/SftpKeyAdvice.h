#pragma once

#include <QString>
#include <optional>

namespace quillbox {

// What to do when an SSH server refused the login with the private key in `keyFile`, when
// the key's kind explains it; nullopt otherwise. The SSH library under libcurl here signs RSA
// user keys with SHA-1 (ssh-rsa) only, which OpenSSH 8.8 and later refuse unless told to
// accept it: the server's refusal alone reads like a wrong key.
std::optional<QString> refusedKeyAdvice(const QString& keyFile);

}  // namespace quillbox
