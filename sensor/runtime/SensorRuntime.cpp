// What the shared library carries of the C++ runtime itself, so that it
// loads on a camera whose libstdc++ is older than the toolchain's (GCC 5's,
// GLIBCXX_3.4.21). Linked into libsensordll.so only and local to it.
#include <bits/functexcept.h>
#include <new>

#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 11
namespace std {
// GCC 11's allocators call this for an array too large to allocate; older
// runtimes lack it (GLIBCXX_3.4.29). Such a size is as unsatisfiable as
// any other allocation that fails.
void __throw_bad_array_new_length() { __throw_bad_alloc(); }
}  // namespace std
// Hidden, so that the link binds the library's calls here and lists the
// name in no dynamic symbol table; the header's declaration has the
// runtime's default visibility.
__asm__(".hidden _ZSt28__throw_bad_array_new_lengthv");
#endif
