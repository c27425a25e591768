/* Never returns: the assembly jumps back to its own label, pausing each time, before the C loop
   can repeat. */
void spin(void) {
  for (;;)
    __asm__("again: pause; jmp again");
}
