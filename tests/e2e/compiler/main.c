/*
 * Prints the first box's area and the total of three, then exits with 1 only if they are equal.
 */
#include <stdio.h>
#include "shapes.h"

static const char banner[] = "boxes";

int main(void)
{
    /* The areas are 6, 20 and 42: box_area drops the minus sign, so the total is 68. */
    struct box boxes[3] = {{2, 3}, {4, -5}, {6, 7}};
    int first = box_area(&boxes[0]);
    int all = total_area(boxes, 3);

    printf("%s: first %d, all %d\n", banner, first, all);
    return all == first ? 1 : 0;
}
