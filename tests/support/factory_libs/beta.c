/* A second library, to show libraries are kept apart. */
int factory_beta_answer(void) { return 7; }
