// Linked into the sanitizer build's test programs that load the system's GL
// and audio drivers: leak checking is off for them, the other checks stay.
// The drivers leak at exit from modules they have already unloaded, and the
// leak checker's tracer, stopping their threads, can itself crash.

extern "C" int __lsan_is_turned_off() { return 1; }
