// Stands in for a room of the module that has no sources of its own.
