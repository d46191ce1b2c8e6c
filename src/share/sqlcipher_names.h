#pragma once
// SQLCipher's API under the private names the build gives its archive (see
// cmake/Sqlcipher.cmake): include this instead of <sqlcipher/sqlite3.h>, and
// only in .cpp files, so no other unit ever sees the system SQLite's names
// bound to SQLCipher or the other way round.

#include "sqlcipher_renames.h"

#include <sqlcipher/sqlite3.h>
