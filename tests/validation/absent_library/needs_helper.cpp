// The tiny gauge's module made to need the absent helper library: a pointer to one of its routines
// in the module's data keeps the reference, and so the library among the module's imports.
extern "C" int AbsentHelperValue();
using HelperRoutine = int (*)();
constinit HelperRoutine kHelperValue = AbsentHelperValue;
