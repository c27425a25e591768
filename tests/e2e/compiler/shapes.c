/*
 * Sums the non-negative areas from box_area; a count of zero or less gives 0.
 */
#include "shapes.h"

int total_area(const struct box *boxes, int count)
{
    int sum = 0;
    for (int i = 0; i < count; i++) {
        sum += box_area(&boxes[i]);
    }
    return sum;
}
