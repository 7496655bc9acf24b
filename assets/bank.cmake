# The question bank: every assets/bank/*.txt in name order, compiled into QUILLMAR.ANS. While the
# folder holds fewer than 40 questions the tool says so and leaves the bank out instead of failing.
file(GLOB bank_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bank/*.txt)
list(SORT bank_sources)
if(bank_sources AND TARGET quillmar-bank)
  set(bank_file ${QUILLMAR_DATA_DIR}/QUILLMAR.ANS)
  # The bank is checked first (give-aways across questions and single-option team stems among
  # the rest, with the team table beside the sources): a problem stops the build.
  set(team_table)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bank/teams.list)
    set(team_table ${CMAKE_CURRENT_SOURCE_DIR}/bank/teams.list)
  endif()
  add_custom_command(
    OUTPUT ${bank_file}
    COMMAND quillmar-bank check --skip-if-small ${bank_sources}
    COMMAND quillmar-bank build --skip-if-small ${bank_sources} -o ${bank_file}
    DEPENDS quillmar-bank ${bank_sources} ${team_table}
    COMMENT "Building the question bank QUILLMAR.ANS"
    VERBATIM)
  add_custom_target(quillmar_bank_file ALL DEPENDS ${bank_file})
  install(FILES ${bank_file} DESTINATION ${QUILLMAR_INSTALL_DATADIR})
endif()
