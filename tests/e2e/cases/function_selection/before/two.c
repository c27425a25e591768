/* Two independent functions returning constants; the string has static storage, so callers must
   not free it. */
int one(void)
{
    return 1;
}

const char *two(void)
{
    return "two";
}
/* end */
