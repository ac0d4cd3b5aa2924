// A library that loads but offers no application entry point.
extern "C" int benchly_something_else() { return 0; }
