/* A small library the factory tests load and share. */
int factory_alpha_answer(void) { return 42; }
int factory_alpha_twice(int value) { return 2 * value; }
