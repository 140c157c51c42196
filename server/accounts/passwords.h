// Password hashes: the traditional 13-character DES crypt form, 2 salt characters
// and 11 hash characters.
#pragma once

#include <cstddef>

// The hash of a new password, with a fresh random salt, into a buffer of at least
// 14 bytes. 1 on success, 0 when the system would not hash it (buffer emptied).
int hash_new_password(const char *password, char *hash, std::size_t size);
// True when the password hashes to the stored hash (whatever salt it was made with).
bool password_matches(const char *password, const char *hash);
