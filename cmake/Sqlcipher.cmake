# SQLCipher under private names. Its archive exports the same sqlite3_* symbols
# as the system SQLite, which the server links and which the windowed client
# loads indirectly (WebEngine -> NSS). At build time every global symbol of a
# copy of the archive gets the prefix "corvane_sqlc_", and a generated header
# maps the API names onto the renamed ones, so the two libraries never meet.
# Gives the interface target corvane_sqlcipher.
if(TARGET corvane_sqlcipher)
  return()
endif()

find_library(CORVANE_SQLCIPHER_ARCHIVE NAMES libsqlcipher.a REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(sqlcipher_out ${CMAKE_BINARY_DIR}/sqlcipher_private)
add_custom_command(
  OUTPUT ${sqlcipher_out}/libcorvane_sqlcipher.a ${sqlcipher_out}/sqlcipher_renames.h
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${CORVANE_SQLCIPHER_ARCHIVE} -DOUT=${sqlcipher_out}
          -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
          -P ${CMAKE_CURRENT_LIST_DIR}/SqlcipherRename.cmake
  DEPENDS ${CORVANE_SQLCIPHER_ARCHIVE} ${CMAKE_CURRENT_LIST_DIR}/SqlcipherRename.cmake
  COMMENT "Renaming the SQLCipher archive's symbols")
add_custom_target(corvane_sqlcipher_rename
  DEPENDS ${sqlcipher_out}/libcorvane_sqlcipher.a ${sqlcipher_out}/sqlcipher_renames.h)

add_library(corvane_sqlcipher INTERFACE)
target_include_directories(corvane_sqlcipher INTERFACE ${sqlcipher_out})
target_compile_definitions(corvane_sqlcipher INTERFACE SQLITE_HAS_CODEC)
target_link_libraries(corvane_sqlcipher INTERFACE ${sqlcipher_out}/libcorvane_sqlcipher.a
                      OpenSSL::Crypto ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(corvane_sqlcipher corvane_sqlcipher_rename)
