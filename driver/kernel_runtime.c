/* The few C runtime routines the compiler may call in the kernel-mode image,
   which links nothing but the engine's services. Built without loop-pattern
   recognition, which would turn these loops back into calls to themselves. */
#include <stddef.h>

void* memcpy(void* destination, const void* source, size_t size) {
  unsigned char* d = destination;
  const unsigned char* s = source;
  while (size--) *d++ = *s++;
  return destination;
}

void* memset(void* destination, int value, size_t size) {
  unsigned char* d = destination;
  while (size--) *d++ = (unsigned char)value;
  return destination;
}
