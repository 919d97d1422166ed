# cmake -DBUILD=<build dir> -DSOURCE=<this folder> -DWORK=<scratch dir> -DCC=<C compiler>
#   -P install_and_use.cmake
#
# Installs the library into a scratch prefix, then builds and runs one program against it through
# the CMake package and one through pkg-config.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/consumer -B ${WORK}/package
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/package OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK}/package/consumer COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE pc_files ${prefix}/*/mirel.pc)
cmake_path(GET pc_files PARENT_PATH pc_dir)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs mirel OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CC} ${SOURCE}/consumer/consumer.c ${flags} -o ${WORK}/pkg-consumer
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE library ${prefix}/*/libmirel.so)
cmake_path(GET library PARENT_PATH library_dir)
set(ENV{LD_LIBRARY_PATH} ${library_dir})
execute_process(COMMAND ${WORK}/pkg-consumer COMMAND_ERROR_IS_FATAL ANY)
