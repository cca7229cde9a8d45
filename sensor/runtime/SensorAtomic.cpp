// The word-sized atomic operations that the library's code calls on a CPU
// without atomic instructions (ARMv5TE), through the kernel's user helpers
// as the compiler's runtime does. The runtime's static library keeps all of
// its byte, halfword and word operations in one object, which the link
// takes whole for the four that the library uses: about 3.6 KB of flash.
// An operation the code comes to use besides these brings that object back,
// and the link fails on the names defined twice: it belongs here then.
// Linked into libsensordll.so only and local to it.
#if defined(__arm__) && defined(__linux__) && defined(__ARM_ARCH) && __ARM_ARCH < 6

namespace {

// The kernel's helpers at fixed addresses of every process: compare and
// exchange (0 when *ptr held oldval and now holds newval; a full barrier
// either way) and the memory barrier.
typedef int (*KernelCmpxchg)(int oldval, int newval, volatile int* ptr);
typedef void (*KernelBarrier)();
#define SNS_KERNEL_CMPXCHG (reinterpret_cast<KernelCmpxchg>(0xffff0fc0))
#define SNS_KERNEL_BARRIER (reinterpret_cast<KernelBarrier>(0xffff0fa0))

}  // namespace

// The names are the compiler's; the C++ names only keep them apart from
// its built-in declarations.
#define SNS_RUNTIME_LOCAL __attribute__((visibility("hidden")))

extern "C" {

SNS_RUNTIME_LOCAL void snsSyncSynchronize() __asm__("__sync_synchronize");
SNS_RUNTIME_LOCAL int snsSyncFetchAndOr4(volatile int* ptr, int val) __asm__("__sync_fetch_and_or_4");
SNS_RUNTIME_LOCAL int snsSyncFetchAndAnd4(volatile int* ptr, int val) __asm__("__sync_fetch_and_and_4");
SNS_RUNTIME_LOCAL int snsSyncValCompareAndSwap4(volatile int* ptr, int oldval,
                                                int newval) __asm__("__sync_val_compare_and_swap_4");

void snsSyncSynchronize() { SNS_KERNEL_BARRIER(); }

int snsSyncFetchAndOr4(volatile int* ptr, int val) {
    int nOld;
    do {
        nOld = *ptr;
    } while (SNS_KERNEL_CMPXCHG(nOld, nOld | val, ptr) != 0);
    return nOld;
}

int snsSyncFetchAndAnd4(volatile int* ptr, int val) {
    int nOld;
    do {
        nOld = *ptr;
    } while (SNS_KERNEL_CMPXCHG(nOld, nOld & val, ptr) != 0);
    return nOld;
}

int snsSyncValCompareAndSwap4(volatile int* ptr, int oldval, int newval) {
    for (;;) {
        int nActual = *ptr;
        if (nActual != oldval) return nActual;
        if (SNS_KERNEL_CMPXCHG(oldval, newval, ptr) == 0) return oldval;
    }
}

}  // extern "C"

#endif
