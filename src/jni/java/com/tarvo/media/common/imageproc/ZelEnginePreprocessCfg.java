package com.tarvo.media.common.imageproc;

/** How strongly to correct exposure and white balance, each 0 to 255. */
public final class ZelEnginePreprocessCfg {
  public int exposureStrength;
  public int whiteBalanceStrength;
}
