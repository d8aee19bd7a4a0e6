#pragma once

// Keeps the process's memory, which holds connection strings with their
// passwords from the first moment on, out of core files and away from
// debuggers of the same user: the core file limit goes to zero and the
// process is no longer dumpable (which also refuses ptrace attach without
// CAP_SYS_PTRACE). Called first thing by each program. Throws Exception with
// the system's reason when either cannot be done.
void forbidCoreDumps();
