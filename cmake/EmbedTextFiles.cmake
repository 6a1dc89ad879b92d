# Writes a C++ source that defines one function per file, returning the
# file's bytes as a std::string_view:
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> -DENTRIES="name=path|name=path" -P EmbedTextFiles.cmake
# Bytes are written as numbers, so no file content can end a literal early.
string(REPLACE "|" ";" ENTRIES "${ENTRIES}")
set(body "// Generated from the files named below; edit those, not this.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(functions "")
foreach(entry IN LISTS ENTRIES)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} name)
    math(EXPR pathStart "${split} + 1")
    string(SUBSTRING "${entry}" ${pathStart} -1 path)
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
    # The file's name only: a path would tie the output to one checkout's folder.
    get_filename_component(fileName "${path}" NAME)
    string(APPEND body "// ${fileName}\nconst char k_${name}[] = {\n${bytes}0};\n")
    string(APPEND functions "std::string_view ${name}() {\n    return {k_${name}, ${size}};\n}\n")
endforeach()
string(APPEND body "} // namespace\n\n${functions}\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
