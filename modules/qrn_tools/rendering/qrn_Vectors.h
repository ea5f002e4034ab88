#pragma once

namespace qrn::Vectors
{
/** Moves the first occurrence of item to the end of the vector, keeping the
    order of the others; does nothing when item is not there. Brings a renderer
    to the top of a drawing list, since the end is drawn last. */
template <typename T>
void moveToEnd (std::vector<T*>& vector, T* item)
{
    auto it = std::find (vector.begin(), vector.end(), item);

    if (it != vector.end())
        std::rotate (it, std::next (it), vector.end());
}
} // namespace qrn::Vectors
