// Keeps the test helper archive non-empty.
