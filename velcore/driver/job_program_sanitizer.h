// For the programs that run jobs (include from their main file only), in
// sanitizer builds. They load modules that hold thread-local data and unload
// them after the job; LeakSanitizer's guess at the bounds of such a module's
// dynamic TLS block (libsanitizer of GCC 12 takes a block that lies 16 bytes
// into a page for one with a glibc 2.19 header) can give it a made-up range
// that crashes its scan at exit, depending only on where the block landed.
// Dynamic TLS blocks are left out of the scan; the modules keep no heap
// pointers there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
