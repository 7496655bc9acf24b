# One golden made anew: NAME.rec from NAME.keys (RECORD), then the folder NAME emptied and filled
# with the screens of the record's replay (REPLAY), on the golden data DATA.
# The environment the golden tests run in (the player's own folder that messages name).
set(ENV{HOME} /home/player)
set(ENV{XDG_DATA_HOME} "")
unset(ENV{QUILLMAR_DIR})
execute_process(COMMAND ${RECORD} ${SOURCE}/${NAME}.keys ${DATA} ${SOURCE}/${NAME}.rec
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "golden ${NAME}: the record was not made")
endif()
file(REMOVE_RECURSE ${SOURCE}/${NAME})
execute_process(COMMAND ${REPLAY} --verify --screens ${SOURCE}/${NAME} --data ${DATA}
                        ${SOURCE}/${NAME}.rec
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "golden ${NAME}: the replay differs from its record")
endif()
message(STATUS "golden ${NAME}")
