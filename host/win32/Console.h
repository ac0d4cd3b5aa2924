#pragma once

namespace host {

// Gives the process's output a console: the parent's console when there is one, else a new
// console of its own when a debugger is present; otherwise no console (a desktop start).
void prepareConsole();

} // namespace host
