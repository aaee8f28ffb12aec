# cmake -DSIGN=morvik-sign -DKEY=secret-key-file -DOUT=file.cpp -P update_public_key.cmake
# Makes a throwaway signing key for tests (kept once made) and writes its
# public key as the one morvik accepts installers from.
if(NOT EXISTS "${KEY}")
  execute_process(COMMAND "${SIGN}" keygen "${KEY}" OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "morvik-sign keygen ${KEY} failed")
  endif()
endif()
execute_process(COMMAND "${SIGN}" public "${KEY}" OUTPUT_VARIABLE public_key
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "morvik-sign public ${KEY} failed")
endif()
file(WRITE "${OUT}.new" "#include <string_view>\n"
     "namespace morvik::generated {\n"
     "// The build's throwaway test key; its secret is ${KEY}.\n"
     "extern const std::string_view update_public_key = \"${public_key}\";\n"
     "}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
