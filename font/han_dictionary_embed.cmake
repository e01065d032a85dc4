# cmake -DPHRASES=FILE -DCHARACTERS=FILE -DOUTPUT=FILE -P han_dictionary_embed.cmake: writes the
# two dictionary texts into a C++ source as raw string literals.
set(delimiter "tsdict")
string(CONCAT body "// Made by font/han_dictionary_embed.cmake from OpenCC's t2s dictionaries.\n"
       "#include \"font/han_dictionary.h\"\n\nnamespace tavolin {\n")
foreach(pair "kTsPhraseDictionary;${PHRASES}" "kTsCharacterDictionary;${CHARACTERS}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ ${file} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's delimiter )${delimiter}\"")
  endif()
  string(APPEND body "namespace {\nconst char ${name}Text[] = R\"${delimiter}(${text})${delimiter}\";\n}\n"
              "extern constinit const std::string_view ${name}(${name}Text, sizeof ${name}Text - 1);\n")
endforeach()
string(APPEND body "}  // namespace tavolin\n")
file(WRITE ${OUTPUT} "${body}")
