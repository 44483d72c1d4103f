/* The last gasp, for when the loop of reduce, expand and irredundant no
 * longer gains: each cube shrunk on its own against the whole cover,
 * where reduce would have shrunk it first, and grown again into a new
 * prime; the cover with these new primes added, made irredundant, may
 * need fewer cubes. Not tried on a cover too large to hold twice. */
#include "minimiser_steps.h"

#include <algorithm>

namespace minimiser {

constexpr size_t gasp_max = size_t{1} << 13; /* cubes of the largest cover a last gasp is tried on */

Cover Last_gasp(const Problem &p, Cover cover)
{
    if (cover.size() > gasp_max || Out_of_work(*p.counter))
        return cover;
    Cover grown = Reduced_alone(p, cover);
    for (size_t i = 0; i < cover.size(); i++)
        if (grown[i].care == cover[i].care && grown[i].outputs == cover[i].outputs)
            grown[i].outputs = 0;
    Drop_empty(grown);
    if (grown.empty() || Out_of_work(*p.counter))
        return cover;
    grown = Expand(p, std::move(grown), true);
    Cover trial;
    trial.reserve(cover.size() + grown.size());
    trial.insert(trial.end(), cover.begin(), cover.end());
    trial.insert(trial.end(), grown.begin(), grown.end());
    grown = Cover();
    trial = Irredundant(p, std::move(trial));
    return Cost_of(trial) < Cost_of(cover) ? trial : cover;
}

} // namespace minimiser
