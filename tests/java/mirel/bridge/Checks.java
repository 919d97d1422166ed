package mirel.bridge;

/** The checks of a test program, which reports them and exits with their outcome. */
final class Checks {
  private int passed;
  private int failed;

  void check(boolean holds, String what) {
    if (holds) {
      ++passed;
    } else {
      ++failed;
      System.out.println("FAILED: " + what);
    }
  }

  /** Prints the counts and ends the program, with 0 when every check held. */
  void exit() {
    System.out.println(passed + " passed, " + failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }
}
