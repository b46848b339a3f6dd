/* Needs a function no library defines: immediate binding refuses to load it. */
extern int factory_function_nobody_defines(void);
int factory_unresolved_call(void) { return factory_function_nobody_defines(); }
