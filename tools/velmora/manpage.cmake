# Builds the manual page from the tool's own help: help2man reads "velmora --help"
# and "--version", and every command's "velmora help COMMAND" becomes a section.
# Run with -DTOOL=<velmora> -DHELP2MAN=<help2man> -DOUTPUT=<velmora.1> -DWORK=<dir>
# -DSECTIONS=<velmora.h2m>.
set(commands extract mime user write cover plugins properties)
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
    execute_process(COMMAND "${TOOL}" help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "velmora help ${command} failed: ${status}")
    endif()
    # roff: backslashes doubled, and no line may start with a control character.
    string(REPLACE "\\" "\\\\" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND include ".SS \"velmora ${command}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[FILE NAMES]\nA name that is not valid UTF-8 is printed with each byte that is not part of\n"
    "valid UTF-8 as \\\\xHH and each backslash as \\\\\\\\; bash's printf '%b' turns the\n"
    "printed name back into its bytes.\n")
string(APPEND include "[EXIT STATUS]\n0 on success, 1 when some file could not be read or changed, 2 on bad usage.\n"
    "Files that no extractor reads, or that their extractor finds damaged, are warned\n"
    "about in the output and do not change the status.\n")
# The sections written by hand: value forms, JSON fields, attributes, examples.
file(READ "${SECTIONS}" sections)
string(APPEND include "${sections}")
file(WRITE "${WORK}/velmora.h2m" "${include}")
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1
                        "--name=read and write file metadata"
                        "--include=${WORK}/velmora.h2m" "--output=${OUTPUT}" "${TOOL}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed: ${status}")
endif()
