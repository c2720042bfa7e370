# Sets GALLERYFX_JVM_ASAN_ENV when the JVM test can run against sanitized
# libraries in this build; left empty, the test is not registered.
