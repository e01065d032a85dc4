# The t2s dictionaries of the build machine's OpenCC, made text by opencc_dict and compiled into
# the font library (kTsPhraseDictionary, kTsCharacterDictionary): the programs need no
# dictionary file at run time, and the build fails here when the dictionaries are missing.
find_program(TAVOLIN_OPENCC_DICT opencc_dict)
find_path(TAVOLIN_OPENCC_DATA TSPhrases.ocd2 HINTS ${OPENCC_PREFIX}/share/opencc
          PATHS /usr/share/opencc DOC "Folder of OpenCC's TSPhrases.ocd2 and TSCharacters.ocd2")
if(NOT TAVOLIN_OPENCC_DICT OR NOT TAVOLIN_OPENCC_DATA OR
   NOT EXISTS ${TAVOLIN_OPENCC_DATA}/TSCharacters.ocd2)
  message(FATAL_ERROR "OpenCC's t2s dictionaries TSPhrases.ocd2 and TSCharacters.ocd2 "
                      "(Debian package libopencc-data) and its opencc_dict program (package "
                      "opencc) are needed: bash scripts/setup installs them, or set "
                      "TAVOLIN_OPENCC_DATA to the folder holding the dictionaries")
endif()

set(han_dir ${CMAKE_CURRENT_BINARY_DIR}/han_dictionary)
set(han_source ${han_dir}/han_dictionary_data.cpp)
add_custom_command(
  OUTPUT ${han_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${han_dir}
  COMMAND ${TAVOLIN_OPENCC_DICT} -f ocd2 -t text -i ${TAVOLIN_OPENCC_DATA}/TSPhrases.ocd2
          -o ${han_dir}/TSPhrases.txt
  COMMAND ${TAVOLIN_OPENCC_DICT} -f ocd2 -t text -i ${TAVOLIN_OPENCC_DATA}/TSCharacters.ocd2
          -o ${han_dir}/TSCharacters.txt
  COMMAND ${CMAKE_COMMAND} -DPHRASES=${han_dir}/TSPhrases.txt
          -DCHARACTERS=${han_dir}/TSCharacters.txt -DOUTPUT=${han_source}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/han_dictionary_embed.cmake
  DEPENDS ${TAVOLIN_OPENCC_DATA}/TSPhrases.ocd2 ${TAVOLIN_OPENCC_DATA}/TSCharacters.ocd2
          ${CMAKE_CURRENT_SOURCE_DIR}/han_dictionary_embed.cmake
  COMMENT "Compiling in OpenCC's t2s dictionaries from ${TAVOLIN_OPENCC_DATA}")
target_sources(font PRIVATE ${han_source})
