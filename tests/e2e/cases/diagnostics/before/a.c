/* A tentative definition at file scope, so the value starts at zero. */
int a;
