package com.tarvo.media.common.imageproc;

/** A colour, one byte a component. */
public final class PvRgb {
  public int r;
  public int g;
  public int b;
}
