# Joins text files, in the order given, into one text and writes a C++
# source defining one function that returns it as a std::string_view:
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> -DFUNCTION=<name>
#         -DINPUTS="a.js|b.js" -P ConcatenateTextFiles.cmake
# A line break separates each two files, so that a file ending in a line
# comment cannot swallow the next. A missing input fails the build naming it,
# rather than leaving a hole. The text is one raw string literal, so bytes
# beyond ASCII pass unchanged; a file holding the literal's end marker fails.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(delimiter "morvex_text")
set(joined "")
foreach(input IN LISTS INPUTS)
    if(NOT EXISTS "${input}")
        message(FATAL_ERROR "Cannot join text files: ${input} does not exist")
    endif()
    file(READ "${input}" content)
    string(FIND "${content}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "Cannot join text files: ${input} holds \")${delimiter}\"")
    endif()
    # The file's name only: a path would tie the output to one checkout's folder.
    get_filename_component(fileName "${input}" NAME)
    string(APPEND joined "// ---- ${fileName}\n${content}\n")
endforeach()
set(body "// Generated from the files named in it; edit those, not this.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n")
string(APPEND body "std::string_view ${FUNCTION}() {\n    static constexpr char text[] = R\"${delimiter}(")
string(APPEND body "${joined})${delimiter}\";\n    return {text, sizeof(text) - 1};\n}\n\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
