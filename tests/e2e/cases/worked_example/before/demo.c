/* Doubles a number by adding it to itself; main exits with status 42. */
int twice(int x)
{
    int y = x + x;
    return y;
}

int main(void)
{
    return twice(21);
}
