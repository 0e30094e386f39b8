# Compiles the Java classes of the JVM test: common + full, common + missing.
foreach(variant full missing)
  file(GLOB_RECURSE sources ${SRC}/common/*.java ${SRC}/${variant}/*.java)
  file(REMOVE_RECURSE ${OUT}/${variant})
  execute_process(COMMAND ${JAVAC} -d ${OUT}/${variant} ${sources} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "javac failed for ${variant}")
  endif()
endforeach()
