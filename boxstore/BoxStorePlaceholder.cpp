// Keeps the library non-empty until the store lands.
namespace boxstore { int placeholderSymbol = 0; }
