#pragma once
// The windows of the other parts of the program, registered for their menu
// commands, and the start-up steps they provide.
namespace qv {
// Fills the command-window table and the start-up hooks.
void registerProgramParts();
} // namespace qv
