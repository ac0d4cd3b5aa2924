#pragma once

namespace host {

class ViewController;

// Registers the nine platform plug-ins with the engine, in their fixed order. A plug-in whose
// registrar cannot be obtained is left unregistered.
void registerPlugins(ViewController& controller);

} // namespace host
