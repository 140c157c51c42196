// Password hashing with the system's crypt. Each new hash gets its own random salt,
// so two accounts with the same password do not show the same hash in the savefile.
#include "accounts/passwords.h"

#include <crypt.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/strings.h"

namespace {

constexpr char SALT_ALPHABET[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int SALT_CHOICES = 64;
constexpr std::size_t DES_HASH_LENGTH = 13;

void random_salt(char salt[3]) {
    unsigned char bytes[2] = {0, 0};
    if (::getentropy(bytes, sizeof bytes) != 0) {
        bytes[0] = static_cast<unsigned char>(std::rand());
        bytes[1] = static_cast<unsigned char>(std::rand());
    }
    salt[0] = SALT_ALPHABET[bytes[0] % SALT_CHOICES];
    salt[1] = SALT_ALPHABET[bytes[1] % SALT_CHOICES];
    salt[2] = '\0';
}

}  // namespace

int hash_new_password(const char *password, char *hash, std::size_t size) {
    char salt[3];
    random_salt(salt);
    const char *result = ::crypt(password, salt);
    if (result == nullptr || std::strlen(result) != DES_HASH_LENGTH) {
        if (size > 0) hash[0] = '\0';
        return 0;
    }
    copy_text(hash, size, result);
    return 1;
}

bool password_matches(const char *password, const char *hash) {
    if (hash[0] == '\0') return false;
    const char *result = ::crypt(password, hash);
    return result != nullptr && std::strcmp(result, hash) == 0;
}
