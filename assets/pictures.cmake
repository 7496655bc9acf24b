# The two pictures, drawn as text in pictures/, compiled into the screen image files the game
# loads: the playing field QUILLMAR.SCR and the title screen QUILLMAR.OPN. The man page goes beside
# them, so that a play folder made from this folder carries the manual too.
set(quillmar_picture_outputs)
foreach(picture "playing-field.txt:QUILLMAR.SCR" "title.txt:QUILLMAR.OPN")
  string(REPLACE ":" ";" picture "${picture}")
  list(GET picture 0 source)
  list(GET picture 1 output)
  add_custom_command(
    OUTPUT ${QUILLMAR_DATA_DIR}/${output}
    COMMAND quillmar-screen compile ${CMAKE_CURRENT_SOURCE_DIR}/pictures/${source}
            ${QUILLMAR_DATA_DIR}/${output}
    DEPENDS quillmar-screen ${CMAKE_CURRENT_SOURCE_DIR}/pictures/${source}
    COMMENT "Drawing ${output}")
  list(APPEND quillmar_picture_outputs ${QUILLMAR_DATA_DIR}/${output})
endforeach()

add_custom_command(
  OUTPUT ${QUILLMAR_DATA_DIR}/quillmar.6
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/quillmar.6 ${QUILLMAR_DATA_DIR}/quillmar.6
  DEPENDS ${PROJECT_SOURCE_DIR}/man/quillmar.6)
list(APPEND quillmar_picture_outputs ${QUILLMAR_DATA_DIR}/quillmar.6)

add_custom_target(quillmar_pictures ALL DEPENDS ${quillmar_picture_outputs})
install(FILES ${QUILLMAR_DATA_DIR}/QUILLMAR.SCR ${QUILLMAR_DATA_DIR}/QUILLMAR.OPN
        DESTINATION ${QUILLMAR_INSTALL_DATADIR})
