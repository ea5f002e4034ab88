/*
 * Passes the dialog's return value on when modalStateFinishedFn is set.
 */
namespace qrn
{
void ModalComponentAction::modalStateFinished (int returnValue)
{
    if (modalStateFinishedFn != nullptr)
        modalStateFinishedFn (returnValue);
}
} // namespace qrn
